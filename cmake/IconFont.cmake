# Embeds the Font Awesome Free 7 fonts (with their licence) and the generated
# icon-name table into tillora_uikit when scripts/setup.d/fontawesome.sh has
# fetched them; without them the icon font stays empty and every icon is null.
option(TILLORA_ICON_FONT "Embed the Font Awesome icon font when it has been fetched" ON)
set(TILLORA_FONTAWESOME_DIR ${CMAKE_SOURCE_DIR}/.cache/fontawesome/package)
set(_fa_files
    ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-solid-900.woff2
    ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-regular-400.woff2
    ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-brands-400.woff2
    ${TILLORA_FONTAWESOME_DIR}/metadata/icon-families.json
    ${TILLORA_FONTAWESOME_DIR}/package.json
    ${TILLORA_FONTAWESOME_DIR}/LICENSE.txt)
set(_fa_ok TRUE)
foreach(f ${_fa_files})
    if(NOT EXISTS ${f})
        set(_fa_ok FALSE)
    endif()
endforeach()
find_package(Python3 COMPONENTS Interpreter QUIET)

if(TILLORA_ICON_FONT AND TARGET tillora_uikit AND _fa_ok AND Python3_Interpreter_FOUND)
    set(_fa_header ${CMAKE_BINARY_DIR}/generated/ui/common/iconfontglyphs.h)
    add_custom_command(OUTPUT ${_fa_header}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated/ui/common
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/iconfont_glyphs.py
                ${TILLORA_FONTAWESOME_DIR}/metadata/icon-families.json
                ${TILLORA_FONTAWESOME_DIR}/package.json ${_fa_header}
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/iconfont_glyphs.py
                ${TILLORA_FONTAWESOME_DIR}/metadata/icon-families.json
                ${TILLORA_FONTAWESOME_DIR}/package.json
        COMMENT "Generating the icon-name table"
        VERBATIM)
    target_sources(tillora_uikit PRIVATE ${_fa_header})
    target_compile_definitions(tillora_uikit PRIVATE TILLORA_HAVE_ICON_FONT=1)
    set_source_files_properties(
        ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-solid-900.woff2 PROPERTIES QT_RESOURCE_ALIAS fa-solid-900.woff2)
    set_source_files_properties(
        ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-regular-400.woff2 PROPERTIES QT_RESOURCE_ALIAS fa-regular-400.woff2)
    set_source_files_properties(
        ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-brands-400.woff2 PROPERTIES QT_RESOURCE_ALIAS fa-brands-400.woff2)
    set_source_files_properties(
        ${TILLORA_FONTAWESOME_DIR}/LICENSE.txt PROPERTIES QT_RESOURCE_ALIAS LICENSE.txt)
    qt_add_resources(tillora_uikit tillora_iconfont
        PREFIX /fonts/fontawesome
        BASE ${TILLORA_FONTAWESOME_DIR}
        FILES ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-solid-900.woff2
              ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-regular-400.woff2
              ${TILLORA_FONTAWESOME_DIR}/webfonts/fa-brands-400.woff2
              ${TILLORA_FONTAWESOME_DIR}/LICENSE.txt)
    message(STATUS "Icon font: embedding Font Awesome from ${TILLORA_FONTAWESOME_DIR}")
else()
    message(STATUS "Icon font: not embedded (disabled, not fetched by scripts/setup, or no python3); icons will be empty")
endif()
