# Installs the program with its desktop entry and icons, so that the system starts it (or reaches
# the running instance) for mervalune-desk links: `cmake --install build [--prefix ...]`.
include(GNUInstallDirs)

install(TARGETS tamrok-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The text recognition engine, loaded by the program at its first page from beside it.
install(TARGETS desk_ocr_engine LIBRARY DESTINATION ${DESK_OCR_ENGINE_INSTALL_DIR})
set_target_properties(tamrok-desktop PROPERTIES INSTALL_RPATH "$ORIGIN/../${DESK_OCR_ENGINE_INSTALL_DIR}")
# The entry is named after the application id: docks and task switchers match the window (its
# WM_CLASS on X11, its app id on Wayland, both that id) to the entry by its file name.
set(DESK_DESKTOP_ENTRY packaging/${identifier}.desktop)
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${DESK_DESKTOP_ENTRY})
  message(FATAL_ERROR "${DESK_DESKTOP_ENTRY} is missing: the desktop entry is named after the "
                      "identifier of config/desktop.conf.json")
endif()
install(FILES ${DESK_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(DESK_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(icon IN ITEMS "32x32.png|32x32" "128x128.png|128x128" "128x128@2x.png|256x256")
  string(REPLACE "|" ";" icon "${icon}")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES config/icons/${file} DESTINATION ${DESK_ICON_DIR}/${size}/apps
          RENAME tamrok-desktop.png)
endforeach()

# Refresh the scheme-handler and icon caches of a live system (not for staged installs).
install(CODE "set(DESK_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    find_program(DESK_UPDATE_DESKTOP_DB update-desktop-database)
    find_program(DESK_UPDATE_ICON_CACHE gtk-update-icon-cache)
    if(DESK_UPDATE_DESKTOP_DB)
      execute_process(COMMAND ${DESK_UPDATE_DESKTOP_DB} -q
                      "${CMAKE_INSTALL_PREFIX}/${DESK_DATADIR}/applications")
    endif()
    # Only where the theme has its index: a cache without it would hide icons installed later.
    set(DESK_HICOLOR "${CMAKE_INSTALL_PREFIX}/${DESK_DATADIR}/icons/hicolor")
    if(DESK_UPDATE_ICON_CACHE AND EXISTS "${DESK_HICOLOR}/index.theme")
      execute_process(COMMAND ${DESK_UPDATE_ICON_CACHE} -q -f "${DESK_HICOLOR}")
    endif()
  endif()
]])
