find_package(ICU COMPONENTS uc i18n)
if(ICU_FOUND)
  kivo_bench(i18n_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/i18n_bench.cpp
             DEPS kivo_i18n ICU::uc ICU::i18n)
endif()
