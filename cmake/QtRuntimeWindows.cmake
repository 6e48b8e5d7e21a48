# Qt's DLLs and the plugins the windows need, copied beside the programs that
# use them, as an installation has them: <folder>/Qt6*.dll,
# <folder>/platforms/ (the Windows platform, and offscreen for the tests) and
# <folder>/styles/ (the native look). Qt searches the program's folder for
# its plugins, so nothing else needs to be set.

set(QUENLO_QT_DLLS Qt6::Core Qt6::Gui Qt6::Widgets)
get_target_property(quenlo_qt_core_dll Qt6::Core IMPORTED_LOCATION_RELEASE)
get_filename_component(quenlo_qt_bin ${quenlo_qt_core_dll} DIRECTORY)
get_filename_component(QUENLO_QT_PREFIX ${quenlo_qt_bin} DIRECTORY)
set(QUENLO_QT_PLUGINS platforms/qwindows.dll platforms/qoffscreen.dll
    styles/qwindowsvistastyle.dll)

function(quenlo_put_qt_runtime_beside folder)
    string(MAKE_C_IDENTIFIER "${folder}" id)
    set(stamp ${CMAKE_BINARY_DIR}/qt-runtime-${id}.stamp)
    set(commands)
    set(sources)
    foreach(dll ${QUENLO_QT_DLLS})
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
            $<TARGET_FILE:${dll}> ${folder}/)
    endforeach()
    foreach(plugin ${QUENLO_QT_PLUGINS})
        get_filename_component(kind ${plugin} DIRECTORY)
        list(APPEND commands
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/${kind}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different
                ${QUENLO_QT_PREFIX}/plugins/${plugin} ${folder}/${kind}/)
        list(APPEND sources ${QUENLO_QT_PREFIX}/plugins/${plugin})
    endforeach()
    add_custom_command(OUTPUT ${stamp} ${commands}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${sources} VERBATIM)
    add_custom_target(quenlo_qt_runtime_${id} ALL DEPENDS ${stamp})
    if(NOT TARGET quenlo_qt_runtime_all)
        add_custom_target(quenlo_qt_runtime_all)
    endif()
    add_dependencies(quenlo_qt_runtime_all quenlo_qt_runtime_${id})
endfunction()

# The same files for an installation.
function(quenlo_install_qt_runtime destination)
    foreach(dll ${QUENLO_QT_DLLS})
        install(FILES $<TARGET_FILE:${dll}> DESTINATION ${destination})
    endforeach()
    foreach(plugin ${QUENLO_QT_PLUGINS})
        get_filename_component(kind ${plugin} DIRECTORY)
        if(NOT plugin MATCHES "qoffscreen")
            install(FILES ${QUENLO_QT_PREFIX}/plugins/${plugin}
                DESTINATION ${destination}/${kind})
        endif()
    endforeach()
endfunction()
