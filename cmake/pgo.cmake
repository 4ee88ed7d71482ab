# Profile-guided optimisation. A Release build configures a second, instrumented build of the same
# sources in <build>/pgo/build, runs the search and perft benchmarks there (cmake/pgo-train.cmake)
# and compiles its own objects with the profile they leave. The objects of the trained programs
# depend on the profile's stamp: an edit that changes those programs retrains them and recompiles
# what the profile feeds, so a stale profile is never read.
set(malvox_pgo OFF)
set(malvox_pgo_stamp ${CMAKE_BINARY_DIR}/pgo/profile.stamp)
# The programs the training runs, and their arguments (a few seconds instrumented). One search
# thread only: GCC's counters are not updated atomically, and a two-thread run leaves counts the
# optimised build rejects as corrupt ("profile data is not flow-consistent").
set(malvox_pgo_search_plies 2)

if(MALVOX_PGO_PHASE STREQUAL "generate")
  set(malvox_profile_dir ${MALVOX_PGO_OUTER_DIR}/pgo/profile)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The data files are named by object path: taking the build directory off makes the names of
    # this build's objects those of the outer build's.
    add_compile_options(-fprofile-generate=${malvox_profile_dir}
                        -fprofile-prefix-path=${CMAKE_BINARY_DIR})
    add_link_options(-fprofile-generate=${malvox_profile_dir})
  else()
    add_compile_options(-fprofile-generate=${malvox_profile_dir}/raw)
    add_link_options(-fprofile-generate=${malvox_profile_dir}/raw)
  endif()
elseif(MALVOX_PGO AND malvox_optimised)
  set(malvox_profile_dir ${CMAKE_BINARY_DIR}/pgo/profile)
  if(malvox_multi_config)
    message(STATUS "Profile-guided optimisation needs a single-configuration generator: built without it")
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    check_cxx_compiler_flag(-fprofile-prefix-path=/ malvox_has_profile_prefix_path)
    check_cxx_compiler_flag(-fprofile-partial-training malvox_has_partial_training)
    if(malvox_has_profile_prefix_path AND malvox_has_partial_training)
      set(malvox_pgo ON)
      # Code the benchmarks never run (books, tables, the command interpreter) keeps its normal
      # optimisation rather than being compiled for size; the objects of programs the training
      # does not build have no profile.
      set(malvox_pgo_use_flags -fprofile-use=${malvox_profile_dir}
                               -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                               -fprofile-partial-training -Wno-missing-profile)
    endif()
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(REGEX MATCH "^[0-9]+" malvox_clang_major "${CMAKE_CXX_COMPILER_VERSION}")
    get_filename_component(malvox_compiler_dir "${CMAKE_CXX_COMPILER}" DIRECTORY)
    find_program(MALVOX_LLVM_PROFDATA NAMES llvm-profdata-${malvox_clang_major} llvm-profdata
                 HINTS ${malvox_compiler_dir})
    if(MALVOX_LLVM_PROFDATA)
      set(malvox_pgo ON)
      set(malvox_pgo_use_flags -fprofile-use=${malvox_profile_dir}/malvox.profdata
                               -Wno-profile-instr-unprofiled -Wno-profile-instr-out-of-date)
    endif()
  endif()
  if(NOT malvox_pgo AND NOT malvox_multi_config)
    message(STATUS "Profile-guided optimisation is not supported by this compiler: built without it")
  endif()
endif()

if(malvox_pgo)
  add_compile_options(${malvox_pgo_use_flags})
  include(ExternalProject)
  ExternalProject_Add(malvox_pgo_training
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    PREFIX ${CMAKE_BINARY_DIR}/pgo
    BINARY_DIR ${CMAKE_BINARY_DIR}/pgo/build
    CMAKE_CACHE_ARGS
      -DCMAKE_BUILD_TYPE:STRING=Release
      -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
      -DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}
      -DCMAKE_CXX_FLAGS_RELEASE:STRING=${CMAKE_CXX_FLAGS_RELEASE}
      -DCMAKE_EXE_LINKER_FLAGS:STRING=${CMAKE_EXE_LINKER_FLAGS}
      -DMALVOX_NATIVE:BOOL=${MALVOX_NATIVE}
      -DMALVOX_ARCH:STRING=${MALVOX_ARCH}
      -DMALVOX_LTO:BOOL=OFF
      -DMALVOX_PGO:BOOL=OFF
      -DMALVOX_TESTS:BOOL=OFF
      -DMALVOX_PGO_PHASE:INTERNAL=generate
      -DMALVOX_PGO_OUTER_DIR:INTERNAL=${CMAKE_BINARY_DIR}
      -DMALVOX_LLVM_PROFDATA:FILEPATH=${MALVOX_LLVM_PROFDATA}
    # The nested build decides itself whether its programs changed and the training must run again.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${malvox_pgo_stamp}
    INSTALL_COMMAND "")
endif()

# After the targets are defined: in the instrumented build, the training is the only thing built
# by default; in the optimised build, every compile waits for the profile and the trained
# programs' objects are remade when it changes.
function(malvox_pgo_finish)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  if(MALVOX_PGO_PHASE STREQUAL "generate")
    foreach(t ${targets})
      set_property(TARGET ${t} PROPERTY EXCLUDE_FROM_ALL ON)
    endforeach()
    add_custom_command(OUTPUT ${MALVOX_PGO_OUTER_DIR}/pgo/profile.stamp
      COMMAND ${CMAKE_COMMAND}
        -DPROFILE_DIR=${malvox_profile_dir}
        -DSTAMP=${MALVOX_PGO_OUTER_DIR}/pgo/profile.stamp
        -DSEARCH_BENCH=$<TARGET_FILE:malvox_search_bench>
        -DSEARCH_PLIES=${malvox_pgo_search_plies}
        -DPERFT_BENCH=$<TARGET_FILE:malvox_perft_bench>
        -DLLVM_PROFDATA=${MALVOX_LLVM_PROFDATA}
        -P ${CMAKE_SOURCE_DIR}/cmake/pgo-train.cmake
      DEPENDS malvox_search_bench malvox_perft_bench ${CMAKE_SOURCE_DIR}/cmake/pgo-train.cmake
      COMMENT "Training the profile-guided build on the search and perft benchmarks"
      VERBATIM)
    add_custom_target(malvox_pgo_train ALL DEPENDS ${MALVOX_PGO_OUTER_DIR}/pgo/profile.stamp)
  elseif(malvox_pgo)
    foreach(t ${targets})
      get_property(type TARGET ${t} PROPERTY TYPE)
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
        add_dependencies(${t} malvox_pgo_training)
      endif()
    endforeach()
    foreach(t malvox_core epdkit malvox_search_bench malvox_perft_bench)
      get_property(sources TARGET ${t} PROPERTY SOURCES)
      set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS ${malvox_pgo_stamp})
    endforeach()
  endif()
endfunction()
