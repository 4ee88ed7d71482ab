# The training run of a profile-guided build: the instrumented benchmarks, run in an empty
# directory with none of the engine's environment variables, so that neither a malvox.rc nor the
# user's settings shape the profile. Old counts are removed first: they would add to the new.
#   cmake -DPROFILE_DIR= -DSTAMP= -DSEARCH_BENCH= -DSEARCH_PLIES= -DPERFT_BENCH= [-DLLVM_PROFDATA=]
#         -P pgo-train.cmake
file(REMOVE_RECURSE ${PROFILE_DIR})
file(MAKE_DIRECTORY ${PROFILE_DIR}/run)

execute_process(COMMAND ${CMAKE_COMMAND} -E environment OUTPUT_VARIABLE environment)
string(REGEX MATCHALL "(^|\n)MALVOX_[A-Za-z0-9_]*=" names "${environment}")
foreach(name ${names})
  string(REGEX REPLACE "^\n?(.*)=$" "\\1" name "${name}")
  unset(ENV{${name}})
endforeach()

foreach(run "${SEARCH_BENCH};${SEARCH_PLIES}" "${PERFT_BENCH};quick")
  execute_process(COMMAND ${run} WORKING_DIRECTORY ${PROFILE_DIR}/run RESULT_VARIABLE status
                  OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    # A broken engine still builds (its tests say what is wrong), with what profile there is.
    message(WARNING "The training run ${run} failed (${status}): ${errors}")
  endif()
endforeach()

if(LLVM_PROFDATA)
  file(GLOB raw ${PROFILE_DIR}/raw/*.profraw)
  execute_process(COMMAND ${LLVM_PROFDATA} merge -output=${PROFILE_DIR}/malvox.profdata ${raw}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "llvm-profdata could not merge the training profile")
  endif()
endif()
file(TOUCH ${STAMP})
