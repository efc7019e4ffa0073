#pragma once

#include <cstddef>

// Memory the program is about to fill for the first time. The kernel hands out fresh
// memory page by page, each on its first touch; under a virtual machine each of these
// costs as much as a system call, so a block of megabytes filled entry by entry waits
// thousands of times. Blocks of that size are asked for whole instead.
namespace FreshMemory {

// Readies the pages of [data, data + bytes) for writing in as few steps as the kernel
// allows: big pages where whole ones fit, all of them mapped in one call. Contents stay
// as they are. Small blocks and kernels that cannot do it are left alone.
void prepare(const void* data, std::size_t bytes);

} // namespace FreshMemory
