# Applies patches/juce/ (in the order of its series file) to an upstream JUCE checkout; run by
# FetchContent as its patch step, in the checkout. Line endings may differ from the archive's
# tree the patches were made on, hence --ignore-whitespace.
find_program(PATCH_PROGRAM patch REQUIRED)
file(STRINGS "${PATCH_DIR}/series" patches)
foreach(p IN LISTS patches)
    execute_process(
        COMMAND "${PATCH_PROGRAM}" -p1 --forward --batch --ignore-whitespace -i "${PATCH_DIR}/${p}"
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "JUCE patch ${p} does not apply")
    endif()
endforeach()
