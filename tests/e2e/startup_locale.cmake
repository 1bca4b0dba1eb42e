# The device's language at the first start: for each of the seven languages the game is started headless
# from an empty data folder with LANG set to it (and the other locale variables unset). The sign-in must
# carry that language's id, the server answers the player with it, and the locale is kept in the stored
# settings; the splash, the sign-in and the dictionary then speak the player's language.
#
# This file is both the test's registration (included by tests/e2e/CMakeLists.txt) and, run with -P, the
# driver that runs the game once per language.
if(CMAKE_SCRIPT_MODE_FILE)
  # LANG, the server's language id, the stored locale.
  set(cases "en_US.UTF-8|1|en-US" "fr_FR.UTF-8|2|fr-FR" "de_DE.UTF-8|3|de-DE" "it_IT.UTF-8|5|it-IT"
            "pt_PT.UTF-8|6|pt-PT" "ru_RU.UTF-8|7|ru-RU" "es_ES.UTF-8|4|es-ES")
  foreach(entry ${cases})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 lang)
    list(GET entry 1 id)
    list(GET entry 2 locale)
    set(data "${DATA_DIR}/${lang}")
    file(REMOVE_RECURSE "${data}")
    file(MAKE_DIRECTORY "${data}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LC_ALL --unset=LC_MESSAGES "LANG=${lang}"
                            "${GAME}" --headless --data-dir "${data}" --automation "${SCRIPTS}/startup_locale.txt"
                    WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "LANG=${lang}: the game exited with ${rc}\n${err}\n${out}")
    endif()
    set(all "${out}\n${err}")
    if(NOT all MATCHES "@@@ Signed in: [^\n]*\"LanguageID\":${id}[,}]")
      message(FATAL_ERROR "LANG=${lang}: the player was not signed in with language ${id}\n${err}\n${out}")
    endif()
    set(settings "${data}/settings/settings.json")
    if(EXISTS "${settings}")
      file(READ "${settings}" stored)
    else()
      set(stored "")
    endif()
    if(NOT stored MATCHES "\"_locale\": *{[^}]*\"text\": *\"${locale}\""
       OR NOT stored MATCHES "\"_localeId\": *{[^}]*\"int\": *${id}[^0-9]")
      message(FATAL_ERROR "LANG=${lang}: the stored settings do not hold ${locale} (${id})\n${stored}")
    endif()
  endforeach()
  return()
endif()

orvanta_e2e_script(startup_locale e2e-locale-data)
