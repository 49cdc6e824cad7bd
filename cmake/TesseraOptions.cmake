# Sanitizers chosen with -DTESSERA_SANITIZE=address,undefined (or thread).
function(tessera_apply_sanitizers target)
  if(TESSERA_SANITIZE)
    target_compile_options(${target} PUBLIC -fsanitize=${TESSERA_SANITIZE} -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=${TESSERA_SANITIZE})
    target_compile_definitions(${target} PUBLIC TESSERA_SANITIZED=1)
  endif()
endfunction()

# Fuzzing builds instrument every object for coverage; the targets link libFuzzer.
if(TESSERA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSERA_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
