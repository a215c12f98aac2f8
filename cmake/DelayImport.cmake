# trm_delay_import(<target> <dll>): an interface library <target> through which the functions of
# <dll>.dll are bound at their first call instead of when the program starts, so that the program decides
# where the library comes from. Made at configure time with dlltool from every export that the
# toolchain's import library lib<dll>.a names.
function(trm_delay_import target dll)
  find_library(TRM_IMPLIB_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
  execute_process(COMMAND ${CMAKE_NM} ${TRM_IMPLIB_${dll}} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
  string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@]+" imports "${symbols}")
  if(failed OR NOT imports)
    message(FATAL_ERROR "No exports found in ${TRM_IMPLIB_${dll}}")
  endif()
  list(TRANSFORM imports REPLACE " I __imp_" "")
  list(REMOVE_DUPLICATES imports)
  list(JOIN imports "\n" exports)
  set(dir ${CMAKE_BINARY_DIR}/delayimp)
  file(WRITE ${dir}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${exports}\n")
  execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def ${dir}/${dll}.def --dllname ${dll}.dll
                          --output-delaylib ${dir}/lib${dll}-delayed.a
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dlltool could not make the delay-import library of ${dll}.dll")
  endif()
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${dir}/lib${dll}-delayed.a)
endfunction()
