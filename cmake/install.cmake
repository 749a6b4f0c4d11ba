# cmake --install <build> --prefix P
#
#   P/bin/                     zenbrix, zenbrix-grep, zenbrix-send
#   P/lib/zenbrix/             the components, the registry stand-in with the
#                              document text control registered, the help page
#                              and the automation helper: everything the program
#                              finds in platform::privateDir()
#   P/share/applications/, P/share/icons/hicolor/, P/share/metainfo/,
#   P/share/man/man1/          desktop integration
#
# The programs find P/lib/zenbrix from their own location (../lib/zenbrix), so
# the tree works wherever it is unpacked; nothing under P is written at run
# time (the user's files go to the XDG folders). In the build tree everything
# stays beside the program in build/bin.
set(ZEN_PRIVATE_DIR lib/zenbrix)

# The programs, with the private folder as their run path.
foreach(_program zenbrix zenbrix-grep zenbrix-send)
  if(NOT TARGET ${_program})
    continue()  # the fuzz build has no command-line programs
  endif()
  set_target_properties(${_program} PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZEN_PRIVATE_DIR}")
  install(TARGETS ${_program} RUNTIME DESTINATION bin)
endforeach()

# Every shared library built under components/ is a component.
function(zen_collect_shared_libraries dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(_found)
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
      list(APPEND _found ${_t})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s ${_subdirs})
    zen_collect_shared_libraries(${_s} _sub)
    list(APPEND _found ${_sub})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()
zen_collect_shared_libraries(${PROJECT_SOURCE_DIR}/components ZEN_COMPONENTS)
foreach(_c ${ZEN_COMPONENTS})
  set_target_properties(${_c} PROPERTIES INSTALL_RPATH "$ORIGIN")
endforeach()
install(TARGETS ${ZEN_COMPONENTS} LIBRARY DESTINATION ${ZEN_PRIVATE_DIR})

# The registry stand-in: the document text control is registered. A word
# processor is not: whether one can be driven depends on the machine the tree
# is installed on (scripts/package registers it there when it can).
set(_registry ${CMAKE_BINARY_DIR}/install-registry)
file(MAKE_DIRECTORY ${_registry}/XDOC2TXT.xdoc2txtCtrl.1)
install(DIRECTORY ${_registry}/ DESTINATION ${ZEN_PRIVATE_DIR}/HKEY_CLASSES_ROOT)

# The help page under the program's name, and the automation helper.
install(FILES ${PROJECT_SOURCE_DIR}/docs/help.htm DESTINATION ${ZEN_PRIVATE_DIR} RENAME zenbrix.htm)
# The helper is run through the system Python, so it needs no execute bit.
install(FILES ${PROJECT_SOURCE_DIR}/tools/lo-automation/word_automation.py DESTINATION ${ZEN_PRIVATE_DIR})

# Desktop integration.
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${_pkg}/org.example.zenbrix.desktop DESTINATION share/applications)
install(FILES ${_pkg}/org.example.zenbrix.metainfo.xml DESTINATION share/metainfo)
install(DIRECTORY ${_pkg}/icons/hicolor DESTINATION share/icons)
file(GLOB _man CONFIGURE_DEPENDS ${_pkg}/man/*.1)
if(_man)
  install(FILES ${_man} DESTINATION share/man/man1)
endif()

# The same icon, built into the program for its windows and the About box.
if(TARGET zenbrix)
  set_property(TARGET zenbrix PROPERTY AUTORCC ON)
  target_sources(zenbrix PRIVATE ${_pkg}/icons/icons.qrc)
endif()

# `cmake --build <build> --target zen_installable` builds exactly what is
# installed (scripts/package uses it: no tests, no benchmarks).
add_custom_target(zen_installable)
foreach(_t zenbrix zenbrix-grep zenbrix-send ${ZEN_COMPONENTS})
  if(TARGET ${_t})
    add_dependencies(zen_installable ${_t})
  endif()
endforeach()
