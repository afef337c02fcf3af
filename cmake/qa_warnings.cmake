# Warning flags only for the compilers that know them; warnings become errors only
# where QA_WERROR asks for it (every preset and CI), not in a packager's build.
set(qa_gnu_like "GNU,Clang,AppleClang")
add_compile_options(
  "$<$<COMPILE_LANG_AND_ID:CXX,${qa_gnu_like}>:-Wall;-Wextra>"
  "$<$<COMPILE_LANG_AND_ID:C,${qa_gnu_like}>:-Wall;-Wextra>"
  "$<$<COMPILE_LANG_AND_ID:CXX,MSVC>:/W4>"
  "$<$<COMPILE_LANG_AND_ID:C,MSVC>:/W4>")
set(CMAKE_COMPILE_WARNING_AS_ERROR ${QA_WERROR})

# A packaged program must not carry the paths of the machine that built it (file
# names in assertions and debug information).
if(QA_PACKAGED)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag("-ffile-prefix-map=/a=b" QA_HAVE_FILE_PREFIX_MAP)
  if(QA_HAVE_FILE_PREFIX_MAP)
    # The last matching map wins: the build folder usually lies inside the tree.
    add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/="
                        "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
  endif()
endif()
