# ec_unity_sources(OUT_VAR BATCH SOURCES...): the sources as batches of
# BATCH files, each batch one generated file that includes them. CMake's own
# unity build includes each file by its absolute path, so a second clone of
# the tree misses the compiler cache on every batch; these include each file
# by its path relative to the generated one, which is the same in any
# clone. A batch file is rewritten only when its list changes.
function(ec_unity_sources out batch)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/unity")
  set(result "")
  set(body "")
  set(count 0)
  set(index 0)
  list(LENGTH ARGN total)
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH rel "${dir}" "${source}")
    string(APPEND body "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR total "${total} - 1")
    if(count EQUAL batch OR total EQUAL 0)
      set(file "${dir}/${out}_${index}.cpp")
      file(CONFIGURE OUTPUT "${file}" CONTENT "// generated: one translation unit of ${count} files\n${body}" @ONLY)
      list(APPEND result "${file}")
      set(body "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()
