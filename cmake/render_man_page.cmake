# Renders one manual page (see ManPages.cmake): the source's title line
# "% NAME SECTION" gains the date, the provider and the manual's name,
# go-md2man makes the page, and gzip -n packs it without a time stamp.
file(READ ${SOURCE} text)
if(NOT text MATCHES "^% ([A-Za-z0-9-]+) ([1-8])\n")
  message(FATAL_ERROR "${SOURCE}: the first line must be the title line \"% NAME SECTION\"")
endif()
set(title "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
string(LENGTH "${CMAKE_MATCH_0}" title_length)
string(SUBSTRING "${text}" ${title_length} -1 body)
string(REPLACE "|" ";" header "${HEADER}")
list(GET header 0 date)
list(GET header 1 provider)
list(GET header 2 manual)

file(MAKE_DIRECTORY ${OUT_DIR})
file(WRITE ${OUT_DIR}/${PAGE}.md "% ${title} \"${date}\" \"${provider}\" \"${manual}\"\n${body}")
execute_process(COMMAND ${GO_MD2MAN} -in ${OUT_DIR}/${PAGE}.md -out ${OUT_DIR}/${PAGE}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "go-md2man failed on ${SOURCE}")
endif()
execute_process(COMMAND gzip -9nf ${OUT_DIR}/${PAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${OUT_DIR}/${PAGE}")
endif()
