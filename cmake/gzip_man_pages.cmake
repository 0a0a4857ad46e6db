# Writes GZIPPED/<page>.gz for every PAGES/*.1, compressed as Debian ships man pages (gzip -9n:
# no name or time stamp, so the same page gives the same bytes), and drops stale ones.
file(GLOB pages ${PAGES}/*.1)
file(GLOB stale ${GZIPPED}/*.1.gz)
file(MAKE_DIRECTORY ${GZIPPED})
foreach(page IN LISTS pages)
  get_filename_component(name ${page} NAME)
  list(REMOVE_ITEM stale ${GZIPPED}/${name}.gz)
  execute_process(COMMAND gzip -9n -c ${page} OUTPUT_FILE ${GZIPPED}/${name}.gz
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed: ${status}")
  endif()
endforeach()
if(stale)
  file(REMOVE ${stale})
endif()
