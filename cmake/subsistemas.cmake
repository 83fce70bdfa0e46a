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
# velta_testes(<folder> [DEPENDE <folders>...] [PROVISORIAS <folders>...])
#
# declares a folder of tests (tests/<x>) as a subsystem of its own: it builds no library, but its
# sources are checked as a subsystem's are. DEPENDE names the subsystems it tests, other folders of
# tests it takes support from (tests/support) and any other folder of the tree (apps); a test may
# include what it depends on and everything below it (a test of cycle/ may include cycle's own
# dependencies to build its fixtures, never the window above). PROVISORIAS are arrows a test still
# needs but should not have, allowed for the folder named only (not what is below it) and listed at
# every configure until they are taken away.
#
# velta_verificar_subsistemas(), called once after every folder and every folder of tests was added,
# fails the configure step when the declared graph names an unknown subsystem or has a cycle, when a
# folder of tests holds sources but is not declared, or when a test program links the library of a
# subsystem its folder may not use; and makes the build check every source of each subsystem and
# folder of tests: an #include "<folder>/..." of another folder of the tree that it does not declare
# fails the build, with the file and line, and so does an #include "<file>" with no folder that is
# not next to the source (an include path would hide the arrow).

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

function(velta_testes pasta)
  cmake_parse_arguments(T "" "" "DEPENDE;PROVISORIAS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velta_testes(${pasta}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT pasta MATCHES "^tests/[^/]+$")
    message(FATAL_ERROR "velta_testes(${pasta}): a folder of tests is tests/<name>")
  endif()
  get_property(declarados GLOBAL PROPERTY VELTA_TESTES)
  if(pasta IN_LIST declarados)
    message(FATAL_ERROR "velta_testes(${pasta}): declared twice")
  endif()
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${pasta})
    message(FATAL_ERROR "velta_testes(${pasta}): no folder ${CMAKE_SOURCE_DIR}/${pasta}")
  endif()
  set_property(GLOBAL APPEND PROPERTY VELTA_TESTES ${pasta})
  set_property(GLOBAL PROPERTY VELTA_DEPENDE_${pasta} ${T_DEPENDE})
  set_property(GLOBAL PROPERTY VELTA_PROVISORIAS_${pasta} ${T_PROVISORIAS})
endfunction()

# The folders a folder of tests may use: what it depends on and, for each subsystem or folder of
# tests among them, what that depends on in turn; then its provisional arrows (not followed).
function(_velta_alcance_testes pasta saida)
  set(alcance)
  get_property(fila GLOBAL PROPERTY VELTA_DEPENDE_${pasta})
  while(fila)
    list(POP_FRONT fila d)
    if(d IN_LIST alcance)
      continue()
    endif()
    list(APPEND alcance ${d})
    get_property(deps GLOBAL PROPERTY VELTA_DEPENDE_${d})
    get_property(cabs GLOBAL PROPERTY VELTA_CABECALHOS_${d})
    list(APPEND fila ${deps} ${cabs})
  endwhile()
  get_property(provisorias GLOBAL PROPERTY VELTA_PROVISORIAS_${pasta})
  list(APPEND alcance ${provisorias})
  list(REMOVE_DUPLICATES alcance)
  set(${saida} ${alcance} PARENT_SCOPE)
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

  # The folders of tests: every folder of tests/ that holds sources is declared, and what each
  # names is a subsystem, a folder of tests or a folder of the tree.
  get_property(testes GLOBAL PROPERTY VELTA_TESTES)
  file(GLOB entradas_testes LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests/*)
  foreach(e ${entradas_testes})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${e} AND NOT e IN_LIST testes)
      file(GLOB_RECURSE fontes_e ${CMAKE_SOURCE_DIR}/${e}/*.h ${CMAKE_SOURCE_DIR}/${e}/*.cpp
           ${CMAKE_SOURCE_DIR}/${e}/*.c)
      if(fontes_e)
        message(FATAL_ERROR "${e}/ holds sources but is not a declared folder of tests "
                            "(velta_testes in tests/CMakeLists.txt)")
      endif()
    endif()
  endforeach()
  foreach(t ${testes})
    get_property(deps GLOBAL PROPERTY VELTA_DEPENDE_${t})
    get_property(provisorias GLOBAL PROPERTY VELTA_PROVISORIAS_${t})
    foreach(d ${deps} ${provisorias})
      if(d STREQUAL t)
        message(FATAL_ERROR "folder of tests ${t} depends on itself")
      endif()
      if(NOT d IN_LIST declarados AND NOT d IN_LIST testes)
        if(d MATCHES "^tests(/|$)" OR NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${d})
          message(FATAL_ERROR "folder of tests ${t} depends on ${d}, which is neither a declared subsystem, "
                              "a declared folder of tests nor a folder of the tree")
        endif()
      endif()
    endforeach()
    if(provisorias)
      string(REPLACE ";" ", " texto "${provisorias}")
      message(STATUS "Temporary arrow of ${t}/: ${texto}")
    endif()
  endforeach()

  # Each test program links only the libraries of subsystems its folder may use.
  foreach(s ${declarados})
    get_property(alvo GLOBAL PROPERTY VELTA_ALVO_${s})
    set(pasta_de_${alvo} ${s})
  endforeach()
  set(ligacoes_erradas)
  foreach(t ${testes})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${t}/CMakeLists.txt)
      continue()
    endif()
    _velta_alcance_testes(${t} alcance)
    get_property(alvos_teste DIRECTORY ${CMAKE_SOURCE_DIR}/${t} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(a ${alvos_teste})
      get_target_property(libs ${a} LINK_LIBRARIES)
      if(NOT libs)
        continue()
      endif()
      foreach(l ${libs})
        if(DEFINED pasta_de_${l} AND NOT pasta_de_${l} IN_LIST alcance)
          list(APPEND ligacoes_erradas "${a} (${t}/) links ${l}, but ${t}/ does not declare ${pasta_de_${l}}/ (velta_testes in tests/CMakeLists.txt)")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(ligacoes_erradas)
    string(REPLACE ";" "\n" texto "${ligacoes_erradas}")
    message(FATAL_ERROR "${texto}")
  endif()

  # The folders an include may name: every top-level folder of the tree, the subsystems' and the
  # folders of tests.
  file(GLOB entradas LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  set(pastas ${declarados} ${testes})
  foreach(e ${entradas})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${e} AND NOT e MATCHES "^(\\.|build)")
      list(APPEND pastas ${e})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES pastas)
  string(REPLACE ";" "," todas "${pastas}")

  # At build time, the sources of each subsystem and folder of tests against the folders it may
  # name.
  set(carimbos)
  foreach(s ${declarados} ${testes})
    if(s IN_LIST testes)
      _velta_alcance_testes(${s} permitidas)
      set(declaracao "velta_testes in tests/CMakeLists.txt")
    else()
      get_property(deps GLOBAL PROPERTY VELTA_DEPENDE_${s})
      get_property(cabs GLOBAL PROPERTY VELTA_CABECALHOS_${s})
      set(permitidas ${deps} ${cabs})
      set(declaracao "velta_subsistema in ${s}/CMakeLists.txt")
    endif()
    file(GLOB_RECURSE fontes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${s}/*.h ${CMAKE_SOURCE_DIR}/${s}/*.cpp
         ${CMAKE_SOURCE_DIR}/${s}/*.c)
    # a subfolder that is a subsystem of its own is checked as itself
    foreach(outro ${declarados})
      if(NOT outro STREQUAL s AND outro MATCHES "^${s}/")
        list(FILTER fontes EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${outro}/")
      endif()
    endforeach()
    string(REPLACE "/" "_" nome ${s})
    string(REPLACE ";" "," permitidas "${permitidas}")
    set(carimbo ${CMAKE_BINARY_DIR}/subsistemas/${nome}.ok)
    set(lista ${CMAKE_BINARY_DIR}/subsistemas/${nome}.fontes)
    string(REPLACE ";" "\n" texto "${fontes}")
    file(WRITE ${lista}.novo "${texto}\n")
    file(COPY_FILE ${lista}.novo ${lista} ONLY_IF_DIFFERENT)
    add_custom_command(
      OUTPUT ${carimbo}
      COMMAND ${CMAKE_COMMAND} "-DSUBSISTEMA=${s}" "-DPERMITIDAS=${permitidas}" "-DPASTAS=${todas}"
              "-DDECLARACAO=${declaracao}" "-DRAIZ=${CMAKE_SOURCE_DIR}" "-DLISTA=${lista}"
              "-DCARIMBO=${carimbo}" -P ${CMAKE_SOURCE_DIR}/cmake/verificar_includes.cmake
      DEPENDS ${fontes} ${lista} ${CMAKE_SOURCE_DIR}/cmake/verificar_includes.cmake
      COMMENT "Checking the includes of ${s}/ against its declared dependencies"
      VERBATIM)
    list(APPEND carimbos ${carimbo})
  endforeach()
  # (test programs link the subsystems' libraries, so they wait for this check too)
  add_custom_target(velta_grafo ALL DEPENDS ${carimbos})
  foreach(s ${declarados})
    get_property(alvo GLOBAL PROPERTY VELTA_ALVO_${s})
    add_dependencies(${alvo} velta_grafo)
  endforeach()
endfunction()
