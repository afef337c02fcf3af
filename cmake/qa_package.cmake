# The Debian package, made by `cpack -G DEB` in the build folder (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QA_DEB_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${QA_PACKAGE_VENDOR})
set(CPACK_PACKAGE_CONTACT ${QA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "assistant that writes your work log from screenshots")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "OrvessaAI日报助手 runs in the background, takes a screenshot of the chosen
monitors at the interval that the company's cloud service sets, asks a vision
model (the Ark Responses API) to describe what the user is doing and uploads
that description to the cloud service as a work log record. It counts the time
the mouse sat idle, writes a short summary of the day every hour and, on
request, daily, weekly and monthly work reports.
.
Without the WebKitGTK and AppIndicator libraries the program runs headless.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_FILE_NAME_SUFFIX "")

# The program's own libraries are dependencies; those of the window and tray modules
# only recommendations, since the program runs headless without them. Worked out by
# dpkg-shlibdeps when cpack runs, from the binaries of this build.
set(qa_deb_depends_from $<TARGET_FILE:quindle_assistant>)
set(qa_deb_recommends_from "")
foreach(module quindle_window_gtk quindle_tray_appindicator)
  if(TARGET ${module})
    list(APPEND qa_deb_recommends_from $<TARGET_FILE:${module}>)
  endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/qa_cpack_project.cmake
     CONTENT "set(QA_DEB_DEPENDS_FROM \"${qa_deb_depends_from}\")
set(QA_DEB_RECOMMENDS_FROM \"${qa_deb_recommends_from}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/qa_deb_dependencies.cmake\")
")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/qa_cpack_project.cmake)

include(CPack)
