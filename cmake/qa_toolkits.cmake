# The window and tray modules are optional: the program runs headless without them.
# Module build files test QA_HAVE_WEBKITGTK / QA_HAVE_APPINDICATOR and link
# PkgConfig::GTK3 with PkgConfig::WEBKITGTK or PkgConfig::APPINDICATOR.

# Sets HAVE when OPTION is on and gtk+-3.0 and PC_MODULE are found (as PkgConfig::PREFIX),
# and says at configure time which way it went.
macro(qa_find_toolkit label option have prefix pc_module dev_package without)
  set(${have} OFF)
  if(NOT ${option})
    message(STATUS "${label}: off (${option}=OFF)")
  else()
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${pc_module})
    if(GTK3_FOUND AND ${prefix}_FOUND)
      set(${have} ON)
      message(STATUS "${label}: on (gtk+-3.0 ${GTK3_VERSION}, ${pc_module} ${${prefix}_VERSION})")
    else()
      message(STATUS "${label}: off, gtk+-3.0 or ${pc_module} not found "
                     "(Debian: libgtk-3-dev ${dev_package}); ${without}")
    endif()
  endif()
endmacro()

set(QA_HAVE_WEBKITGTK OFF)
set(QA_HAVE_APPINDICATOR OFF)
if(UNIX AND NOT APPLE)
  if(QA_BUILD_WINDOW_MODULE OR QA_BUILD_TRAY_MODULE)
    pkg_check_modules(GTK3 QUIET IMPORTED_TARGET gtk+-3.0)
  endif()
  qa_find_toolkit("Window module" QA_BUILD_WINDOW_MODULE QA_HAVE_WEBKITGTK WEBKITGTK webkit2gtk-4.1
                  libwebkit2gtk-4.1-dev "the program runs headless only")
  qa_find_toolkit("Tray module" QA_BUILD_TRAY_MODULE QA_HAVE_APPINDICATOR APPINDICATOR
                  ayatana-appindicator3-0.1 libayatana-appindicator3-dev "the program runs without a tray")
endif()
