# Writes the page: its template with the version and the module, as base64,
# filled in, so that the one file works offline and from file://.
#
#   cmake -DTEMPLATE=page.html -DMODULE=weapon_web.wasm -DVERSION=1.0.0
#         -DPAGE=weapon-file-tool-1.0.0-web.html -P embed_page.cmake
execute_process(COMMAND base64 -w0 ${MODULE} OUTPUT_VARIABLE module RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "base64 could not read ${MODULE}")
endif()
file(READ ${TEMPLATE} page)
string(REPLACE "@WEAPON_MODULE_BASE64@" "${module}" page "${page}")
string(REPLACE "@WEAPON_VERSION@" "${VERSION}" page "${page}")
file(WRITE ${PAGE} "${page}")
