# cmake -DNM=<nm> -DMODULE=<file> -P qa_module_check.cmake
# Fails when the module leaves a symbol of namespace qa undefined: it would need a
# library of ours, which a module does not link.
execute_process(COMMAND ${NM} -D -C --undefined-only ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read ${MODULE}")
endif()
string(REGEX MATCHALL "qa::[^\n]*" ours "${symbols}")
if(ours)
  list(JOIN ours "\n  " ours)
  message(FATAL_ERROR "${MODULE} needs symbols of ours that only a library defines:\n  ${ours}")
endif()
