// Compiles the precompiled headers of a test folder (see orvalis_add_test).
