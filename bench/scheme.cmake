# Serving a 64 MiB embedded file through the core's side of the private
# scheme, beside a memcpy of the same bytes.
if(KIVO_SANITIZE STREQUAL "")
  set(blob_dir ${CMAKE_CURRENT_BINARY_DIR}/scheme_bench_files)
  add_custom_command(
    OUTPUT ${blob_dir}/blob.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${blob_dir}
    COMMAND python3 -c "import sys; open(sys.argv[1], 'wb').write(bytes(range(256)) * 262144)"
            ${blob_dir}/blob.bin
    COMMENT "Writing the 64 MiB benchmark file"
    VERBATIM)
  kivo_embed(scheme_bench_files DIR ${blob_dir} FILES blob.bin)
  kivo_bench(scheme_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/scheme_bench.cpp
             DEPS kivo_core scheme_bench_files)
endif()
