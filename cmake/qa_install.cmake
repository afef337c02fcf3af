# Install rules: the program, its window and tray modules, its resources, and on Linux
# a desktop entry, icons and the documents a Debian package carries. The stand-ins,
# tests and benchmarks are never installed.
set(QA_PACKAGE_VENDOR "Wexmoor" CACHE STRING "Who makes the program (package metadata)")
set(QA_PACKAGE_MAINTAINER "OrvessaAI maintainers <maintainers@wexmoor.com>"
    CACHE STRING "Maintainer of the package: name <address>")
set(QA_DEB_PACKAGE_NAME "orvessa-assistant")

if(WIN32)
  # The layout of packaging/windows/installer.nsi: everything in the program folder.
  set(qa_bin_dir .)
  set(qa_share_dir .)
  set(qa_module_dir .)
else()
  set(qa_bin_dir "${CMAKE_INSTALL_BINDIR}")
  set(qa_share_dir "${CMAKE_INSTALL_DATADIR}/quindle_assistant")
  set(qa_module_dir "${CMAKE_INSTALL_LIBDIR}/quindle_assistant")
endif()

if(NOT QA_PACKAGED)
  # A source-run program keeps its data in the tree it was built from: nothing to
  # install, and a project that includes this one installs none of it.
  if(PROJECT_IS_TOP_LEVEL)
    install(CODE [[message(FATAL_ERROR "This build is a source run: configure with -DQA_PACKAGED=ON to install it.")]])
  endif()
  return()
endif()

install(TARGETS quindle_assistant RUNTIME DESTINATION ${qa_bin_dir})
foreach(module quindle_window_gtk quindle_tray_appindicator)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${qa_module_dir})
  endif()
endforeach()

# Built or drawn apart from this build, so taken as they are at install time.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/webui/dist/ DESTINATION ${qa_share_dir}/webui/dist OPTIONAL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${qa_share_dir}/assets OPTIONAL)

if(UNIX AND NOT APPLE)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/quindle_assistant.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The icons are checked-in files: looked for when configuring, so that no size
  # leaves an empty folder behind.
  foreach(size 16 32 64 128)
    set(icon ${PROJECT_SOURCE_DIR}/assets/logo_${size}x${size}.png)
    if(EXISTS ${icon})
      install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
              RENAME quindle_assistant.png)
    endif()
  endforeach()
  if(EXISTS ${PROJECT_SOURCE_DIR}/assets)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets)
  endif()

  # Manual page and changelog compressed the Debian way: -n keeps the package
  # reproducible.
  set(QA_MAN_DATADIR "${CMAKE_INSTALL_FULL_DATADIR}/quindle_assistant")
  set(qa_doc_out ${CMAKE_BINARY_DIR}/packaging)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/quindle_assistant.1
                 ${qa_doc_out}/quindle_assistant.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/changelog ${qa_doc_out}/changelog @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/copyright ${qa_doc_out}/copyright @ONLY)
  find_program(QA_GZIP gzip)
  if(QA_GZIP)
    add_custom_command(
      OUTPUT ${qa_doc_out}/quindle_assistant.1.gz ${qa_doc_out}/changelog.gz
      COMMAND ${QA_GZIP} -9nkf ${qa_doc_out}/quindle_assistant.1 ${qa_doc_out}/changelog
      DEPENDS ${qa_doc_out}/quindle_assistant.1 ${qa_doc_out}/changelog
      COMMENT "Compressing the manual page and the changelog")
    add_custom_target(qa_package_docs ALL DEPENDS ${qa_doc_out}/quindle_assistant.1.gz
                                                  ${qa_doc_out}/changelog.gz)
    set(qa_man_page ${qa_doc_out}/quindle_assistant.1.gz)
    set(qa_changelog ${qa_doc_out}/changelog.gz)
  else()
    set(qa_man_page ${qa_doc_out}/quindle_assistant.1)
    set(qa_changelog ${qa_doc_out}/changelog)
  endif()
  install(FILES ${qa_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${qa_changelog} ${qa_doc_out}/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${QA_DEB_PACKAGE_NAME})
endif()
