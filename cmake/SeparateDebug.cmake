# trm_separate_debug(<target>): a program users get is stripped right after linking; its debug information
# and symbols stay beside it in <program>.debug, which the program names (GNU debug link) for debuggers.
function(trm_separate_debug target)
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()
