# The program folder: `cmake --install` lays out <appName>/ (by default
# ~/.local/opt/Kelvora or ~/.local/opt/Orvalis) with bin/ (the program and its helper
# programs, orvalis-swap among them), lib/ (the modules the program opens when a feature
# is first used, and the program's libraries when they are built as shared objects) and
# Info.json, which names the installed build and version for the updater. The updater
# replaces this folder as a whole. A desktop entry and the icon go below
# ORVALIS_DESKTOP_DIR (~/.local/share); the entry starts the program by the folder's
# fixed path, so it still works after an update.
set(ORVALIS_BUILD "1" CACHE STRING "Build number of this program, compared by the updater with the offered build")
if(NOT ORVALIS_BUILD MATCHES "^[0-9]+$")
    message(FATAL_ERROR "ORVALIS_BUILD must be a whole number, not '${ORVALIS_BUILD}'")
endif()
if(ORVALIS_EDITION STREQUAL "kelvora")
    set(ORVALIS_APP_NAME Kelvora)
    set(ORVALIS_IDENTIFIER de.kelvora.Kelvora)
else()
    set(ORVALIS_APP_NAME Orvalis)
    set(ORVALIS_IDENTIFIER de.orvalis.Orvalis)
endif()
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/opt/${ORVALIS_APP_NAME}" CACHE PATH "The program folder" FORCE)
endif()
set(ORVALIS_DESKTOP_DIR "$ENV{HOME}/.local/share" CACHE PATH "Where the desktop entry and the icon are installed")

configure_file(${CMAKE_CURRENT_LIST_DIR}/Info.json.in ${CMAKE_BINARY_DIR}/Info.json @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/Info.json DESTINATION .)

set(orvalis_installed ${ORVALIS_EDITION} orvalis-swap)
if(TARGET orvalis-mail)
    list(APPEND orvalis_installed orvalis-mail)
endif()
install(TARGETS ${orvalis_installed} RUNTIME DESTINATION bin)
if(ORVALIS_SHARED_LIBS)
    install(TARGETS orvalis_model orvalis_ui orvalis_edition_${ORVALIS_CONFIGURED_EDITION} LIBRARY DESTINATION lib)
    # The program finds our libraries in lib/ once installed and beside itself in the
    # build tree, the libraries beside themselves; the same run path serves both, as
    # one rewritten at install would need an empty entry in the build tree. The mail
    # helper has the mail store linked in and needs no library of ours, nor do the swap
    # helper and the modules.
    set_target_properties(${ORVALIS_EDITION} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN/../lib:$ORIGIN")
    set_target_properties(orvalis_model orvalis_ui PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
endif()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/orvalis.svg DESTINATION ${ORVALIS_DESKTOP_DIR}/icons/hicolor/scalable/apps
        RENAME ${ORVALIS_IDENTIFIER}.svg)
# Written at install time, so the entry names the folder actually installed into
# (cmake --install --prefix …): the prefix is filled in then.
configure_file(${CMAKE_CURRENT_LIST_DIR}/entry.desktop.in ${CMAKE_BINARY_DIR}/entry.desktop.in @ONLY)
install(CODE "configure_file(\"${CMAKE_BINARY_DIR}/entry.desktop.in\"
    \"\$ENV{DESTDIR}${ORVALIS_DESKTOP_DIR}/applications/${ORVALIS_IDENTIFIER}.desktop\")
message(STATUS \"Installing: \$ENV{DESTDIR}${ORVALIS_DESKTOP_DIR}/applications/${ORVALIS_IDENTIFIER}.desktop\")")
