# Run by cpack between staging and packing: the staged programs and
# libraries get the maker's Authenticode signature (scripts/windows/sign.sh
# signs nothing without a certificate).
file(GLOB_RECURSE files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe" "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.dll")
if(files)
  execute_process(COMMAND bash ${CPACK_KESTRUM_SIGN_SCRIPT} ${files} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the programs could not be signed")
  endif()
endif()
