# The folder graph of the project, written once.
#
# velta_subsistema(<folder> [ALVO <target>] [SHARED|STATIC] [FONTES <files>...]
#                  [DEPENDE <folders>...] [CABECALHOS <folders>...] [LIBS <libs>...] [PRIVADAS <libs>...])
#
# declares the subsystem kept in <folder> (relative to the source root; a subfolder such as
# platform/db can be a subsystem of its own), builds its library and records what it depends on:
#  - ALVO: the library's target, velta_<last part of the folder> by default;
#  - FONTES: its sources relative to the folder; by default every .cpp and .h of the folder
#    (without its subfolders); a folder without a .cpp gives a header-only library;
#  - DEPENDE: the subsystems whose headers it includes and whose libraries it links (publicly);
#  - CABECALHOS: subsystems whose headers only it includes (an ABI, a plain record), not linked;
#  - LIBS / PRIVADAS: outside libraries, linked publicly / privately.
#
# velta_verificar_subsistemas(), called once after every folder was added, fails the configure step
# when the declared graph names an unknown subsystem or has a cycle, and makes the build check every
# source of each subsystem: an #include "<folder>/..." of another folder of the tree that the
# subsystem does not declare fails the build, with the file and line.

function(velta_subsistema pasta)
  cmake_parse_arguments(S "SHARED;STATIC" "ALVO" "FONTES;DEPENDE;CABECALHOS;LIBS;PRIVADAS" ${ARGN})
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velta_subsistema(${pasta}): unknown arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  get_property(declarados GLOBAL PROPERTY VELTA_SUBSISTEMAS)
  if(pasta IN_LIST declarados)
    message(FATAL_ERROR "velta_subsistema(${pasta}): declared twice")
  endif()
  set(raiz ${CMAKE_SOURCE_DIR}/${pasta})
  if(NOT IS_DIRECTORY ${raiz})
    message(FATAL_ERROR "velta_subsistema(${pasta}): no folder ${raiz}")
  endif()
  if(NOT S_ALVO)
    get_filename_component(ultimo ${pasta} NAME)
    set(S_ALVO velta_${ultimo})
  endif()

  if(S_FONTES)
    list(TRANSFORM S_FONTES PREPEND ${raiz}/)
  else()
    file(GLOB S_FONTES CONFIGURE_DEPENDS ${raiz}/*.cpp ${raiz}/*.h)
  endif()
  set(cpps ${S_FONTES})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    set(tipo STATIC)
    if(S_SHARED)
      set(tipo SHARED)
    endif()
    add_library(${S_ALVO} ${tipo} ${S_FONTES})
    set(publico PUBLIC)
  else()
    add_library(${S_ALVO} INTERFACE ${S_FONTES})
    set(publico INTERFACE)
  endif()

  target_link_libraries(${S_ALVO} ${publico} ${S_LIBS})
  if(S_PRIVADAS)
    target_link_libraries(${S_ALVO} PRIVATE ${S_PRIVADAS})
  endif()

  set_property(GLOBAL APPEND PROPERTY VELTA_SUBSISTEMAS ${pasta})
  set_property(GLOBAL PROPERTY VELTA_ALVO_${pasta} ${S_ALVO})
  set_property(GLOBAL PROPERTY VELTA_DEPENDE_${pasta} ${S_DEPENDE})
  set_property(GLOBAL PROPERTY VELTA_CABECALHOS_${pasta} ${S_CABECALHOS})
  set_property(GLOBAL PROPERTY VELTA_PUBLICO_${pasta} ${publico})
endfunction()

function(velta_verificar_subsistemas)
  get_property(declarados GLOBAL PROPERTY VELTA_SUBSISTEMAS)

  # Every dependency names a declared subsystem; the libraries are linked now that all exist.
  foreach(s ${declarados})
    get_property(alvo GLOBAL PROPERTY VELTA_ALVO_${s})
    get_property(deps GLOBAL PROPERTY VELTA_DEPENDE_${s})
    get_property(cabs GLOBAL PROPERTY VELTA_CABECALHOS_${s})
    get_property(publico GLOBAL PROPERTY VELTA_PUBLICO_${s})
    foreach(d ${deps} ${cabs})
      if(NOT d IN_LIST declarados)
        message(FATAL_ERROR "subsystem ${s} depends on ${d}, which is not a declared subsystem")
      endif()
      if(d STREQUAL s)
        message(FATAL_ERROR "subsystem ${s} depends on itself")
      endif()
    endforeach()
    foreach(d ${deps})
      get_property(alvo_dep GLOBAL PROPERTY VELTA_ALVO_${d})
      target_link_libraries(${alvo} ${publico} ${alvo_dep})
    endforeach()
  endforeach()

  # No cycle: take away, round after round, the subsystems whose dependencies are all taken.
  set(restantes ${declarados})
  set(ordem)
  while(restantes)
    set(tirados)
    foreach(s ${restantes})
      get_property(deps GLOBAL PROPERTY VELTA_DEPENDE_${s})
      get_property(cabs GLOBAL PROPERTY VELTA_CABECALHOS_${s})
      set(pronto TRUE)
      foreach(d ${deps} ${cabs})
        if(d IN_LIST restantes)
          set(pronto FALSE)
        endif()
      endforeach()
      if(pronto)
        list(APPEND tirados ${s})
      endif()
    endforeach()
    if(NOT tirados)
      string(REPLACE ";" ", " ciclo "${restantes}")
      message(FATAL_ERROR "the declared subsystems depend on each other in a cycle among: ${ciclo}")
    endif()
    list(REMOVE_ITEM restantes ${tirados})
    list(APPEND ordem ${tirados})
  endwhile()
  set_property(GLOBAL PROPERTY VELTA_ORDEM_SUBSISTEMAS ${ordem})

  # The folders an include may name: every top-level folder of the tree, and the subsystems'.
  file(GLOB entradas LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  set(pastas ${declarados})
  foreach(e ${entradas})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${e} AND NOT e MATCHES "^(\\.|build)")
      list(APPEND pastas ${e})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES pastas)

  # At build time, each subsystem's sources against its declared folders.
  set(carimbos)
  foreach(s ${declarados})
    get_property(deps GLOBAL PROPERTY VELTA_DEPENDE_${s})
    get_property(cabs GLOBAL PROPERTY VELTA_CABECALHOS_${s})
    file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${s}/*.h ${CMAKE_SOURCE_DIR}/${s}/*.cpp
         ${CMAKE_SOURCE_DIR}/${s}/*.c)
    # a subfolder that is a subsystem of its own is checked as itself
    foreach(outro ${declarados})
      if(NOT outro STREQUAL s AND outro MATCHES "^${s}/")
        list(FILTER fontes EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${outro}/")
      endif()
    endforeach()
    string(REPLACE "/" "_" nome ${s})
    string(REPLACE ";" "," permitidas "${deps};${cabs}")
    string(REPLACE ";" "," todas "${pastas}")
    set(carimbo ${CMAKE_BINARY_DIR}/subsistemas/${nome}.ok)
    set(lista ${CMAKE_BINARY_DIR}/subsistemas/${nome}.fontes)
    string(REPLACE ";" "\n" texto "${fontes}")
    file(WRITE ${lista}.novo "${texto}\n")
    file(COPY_FILE ${lista}.novo ${lista} ONLY_IF_DIFFERENT)
    add_custom_command(
      OUTPUT ${carimbo}
      COMMAND ${CMAKE_COMMAND} "-DSUBSISTEMA=${s}" "-DPERMITIDAS=${permitidas}" "-DPASTAS=${todas}"
              "-DRAIZ=${CMAKE_SOURCE_DIR}" "-DLISTA=${lista}" "-DCARIMBO=${carimbo}"
              -P ${CMAKE_SOURCE_DIR}/cmake/verificar_includes.cmake
      DEPENDS ${fontes} ${lista} ${CMAKE_SOURCE_DIR}/cmake/verificar_includes.cmake
      COMMENT "Checking the includes of ${s}/ against its declared dependencies"
      VERBATIM)
    list(APPEND carimbos ${carimbo})
  endforeach()
  add_custom_target(velta_grafo ALL DEPENDS ${carimbos})
  foreach(s ${declarados})
    get_property(alvo GLOBAL PROPERTY VELTA_ALVO_${s})
    add_dependencies(${alvo} velta_grafo)
  endforeach()
endfunction()
