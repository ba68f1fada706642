# korvel_generate_tables(<target> DECLARATIONS <file.table>...)
# Generates the row, companion and table classes of each declaration into the build folder as
# database/tables/<name>_table.{h,cpp} and adds them to <target>.
set(KORVEL_TABLEGEN "${CMAKE_CURRENT_LIST_DIR}/korvel_tablegen.py")

function(korvel_generate_tables target)
    cmake_parse_arguments(ARG "" "" "DECLARATIONS" ${ARGN})
    set(generated_root "${CMAKE_BINARY_DIR}/generated")
    set(output_dir "${generated_root}/database/tables")
    foreach(declaration IN LISTS ARG_DECLARATIONS)
        get_filename_component(declaration_path "${declaration}" ABSOLUTE)
        get_filename_component(stem "${declaration}" NAME_WE)
        set(header "${output_dir}/${stem}_table.h")
        set(source "${output_dir}/${stem}_table.cpp")
        add_custom_command(
            OUTPUT "${header}" "${source}"
            COMMAND "${Python3_EXECUTABLE}" "${KORVEL_TABLEGEN}" "${declaration_path}" "${output_dir}"
            DEPENDS "${declaration_path}" "${KORVEL_TABLEGEN}"
            COMMENT "Generating the classes of ${stem}"
            VERBATIM)
        set_source_files_properties("${header}" "${source}" PROPERTIES SKIP_AUTOMOC ON GENERATED ON)
        target_sources(${target} PRIVATE "${header}" "${source}")
    endforeach()
    target_include_directories(${target} PUBLIC "${generated_root}")
endfunction()
