# Manual pages, each written in Markdown beside what it describes and made
# into a page by go-md2man. A source starts with its title line,
#   % NAME SECTION
# and mv_add_man_page completes it into the page header that man(1) prints:
# the date of the newest changelog entry (so a rebuild makes the same page),
# the program and version, and the manual's name for the section.
#
#   mv_add_man_page(SOURCE <file.N.md> COMPONENT <package> PROVIDER <name>)
#
# A library call's page keeps the call's spelling (acsOpenStream.3.md).
find_program(MV_GO_MD2MAN go-md2man REQUIRED)

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog mv_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT mv_changelog_trailer MATCHES ", [0-9]+ ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry has no date line")
endif()
set(mv_month_names Jan January Feb February Mar March Apr April May May Jun June Jul July
                   Aug August Sep September Oct October Nov November Dec December)
list(FIND mv_month_names ${CMAKE_MATCH_1} mv_month_index)
math(EXPR mv_month_index "${mv_month_index} + 1")
list(GET mv_month_names ${mv_month_index} mv_month)
set(MV_MAN_DATE "${mv_month} ${CMAKE_MATCH_2}")

function(mv_add_man_page)
  cmake_parse_arguments(PARSE_ARGV 0 page "" "SOURCE;COMPONENT;PROVIDER" "")
  get_filename_component(source ${page_SOURCE} ABSOLUTE)
  get_filename_component(file_name ${source} NAME)
  if(NOT file_name MATCHES "^([A-Za-z0-9-]+)\\.([1-8])\\.md$")
    message(FATAL_ERROR "${page_SOURCE}: a manual page's source is named NAME.SECTION.md")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(section ${CMAKE_MATCH_2})
  set(manuals 1 "User Commands" 3 "Library Functions Manual" 5 "File Formats Manual"
              7 "Miscellaneous Information Manual" 8 "System Manager's Manual")
  list(FIND manuals ${section} index)
  if(index LESS 0)
    message(FATAL_ERROR "${page_SOURCE}: no manual is named for section ${section}")
  endif()
  math(EXPR index "${index} + 1")
  list(GET manuals ${index} manual)

  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
  set(page ${out_dir}/${name}.${section}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUT_DIR=${out_dir} -DPAGE=${name}.${section}
            "-DHEADER=${MV_MAN_DATE}|${page_PROVIDER} ${PROJECT_VERSION}|${manual}"
            -DGO_MD2MAN=${MV_GO_MD2MAN} -P ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/render_man_page.cmake ${PROJECT_SOURCE_DIR}/packaging/changelog
    COMMENT "Manual page ${name}(${section})"
    VERBATIM)
  add_custom_target(${name}_${section}_man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${page_COMPONENT})
endfunction()
