# Compiles every C example of a manual page source: each fenced block
# marked `c` is a translation unit of its own (the synopsis too, which so
# has to agree with the header), compiled as a program of another project
# would be, warnings as errors.
#   cmake -DPAGE=x.3.md -DCC=cc -DINCLUDE=mirva/include -DWORK=dir -P compile_examples.cmake
file(READ ${PAGE} text)
get_filename_component(page_name ${PAGE} NAME_WE)
file(MAKE_DIRECTORY ${WORK})
# Lines of a block are kept whole; CMake lists would split them at ';'.
string(REPLACE ";" "\\;" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(in_block FALSE)
set(count 0)
set(failed 0)
foreach(line IN LISTS lines)
  if(NOT in_block AND line STREQUAL "```c")
    set(in_block TRUE)
    set(source "")
  elseif(in_block AND line STREQUAL "```")
    set(in_block FALSE)
    math(EXPR count "${count} + 1")
    set(file ${WORK}/${page_name}-${count}.c)
    file(WRITE ${file} "${source}")
    execute_process(COMMAND ${CC} -std=gnu11 -Wall -Wextra -Werror -I${INCLUDE} -c ${file}
                            -o ${WORK}/${page_name}-${count}.o
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result)
      message(SEND_ERROR "${PAGE}: example ${count} does not compile:\n${output}")
      math(EXPR failed "${failed} + 1")
    endif()
  elseif(in_block)
    string(APPEND source "${line}\n")
  endif()
endforeach()
if(in_block)
  message(FATAL_ERROR "${PAGE}: a ```c block is not closed")
endif()
if(count EQUAL 0)
  message(FATAL_ERROR "${PAGE}: no C block (a page shows at least its synopsis)")
endif()
message(STATUS "${page_name}: ${count} C blocks compiled, ${failed} failed")
