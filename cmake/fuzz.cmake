# libFuzzer targets, one per input that reaches the program from outside. They need
# clang and the sanitizers: CXX=clang++ cmake -S . -B build-fuzz -DLEXOMAT_FUZZ=ON -DLEXOMAT_SANITIZE=ON
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "LEXOMAT_FUZZ needs clang++ (CXX=clang++)")
endif()
if(NOT LEXOMAT_SANITIZE)
  message(FATAL_ERROR "LEXOMAT_FUZZ needs LEXOMAT_SANITIZE=ON")
endif()

# Coverage feedback from the code under test, not only from the targets.
foreach(library platform_core platform_tables platform_index platform_console platform_runtime app)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
endforeach()

# lexomat_fuzzer(<name> <libraries>): fuzz/<name>.cc built with libFuzzer's main.
function(lexomat_fuzzer name)
  add_executable(${name} fuzz/${name}.cc)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

lexomat_fuzzer(sdf_reader_fuzz platform_tables)
lexomat_fuzzer(dbf_open_fuzz platform_tables)
lexomat_fuzzer(val_fuzz platform_tables)
lexomat_fuzzer(word_split_fuzz app)
lexomat_fuzzer(key_decoder_fuzz platform_console)
add_custom_target(fuzzers DEPENDS sdf_reader_fuzz dbf_open_fuzz val_fuzz word_split_fuzz key_decoder_fuzz)
