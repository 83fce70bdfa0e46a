cmake_minimum_required(VERSION 3.25)
# Each case is a small tree: the project's cmake/ folder, two subsystems (a/, and b/ on top of a/),
# a folder of tests support, and what the case adds. It is configured and its include check built
# (no compiler runs); the case says whether that passes and, when it must not, what the message names.
# Arguments: RAIZ (the project's source root), TRABALHO (a scratch folder).

set(falhas)

# velta_caso(<name> DECLARA <cmake lines> ARQUIVOS <path> <text> ... (OK | FALHA <fragment>...))
function(velta_caso nome)
  cmake_parse_arguments(C "OK" "" "DECLARA;ARQUIVOS;FALHA" ${ARGN})
  set(arvore ${TRABALHO}/${nome})
  file(REMOVE_RECURSE ${arvore})
  file(COPY ${RAIZ}/cmake DESTINATION ${arvore}/fonte)
  set(arquivos
    a/a.h "#pragma once\n"
    b/b.h "#pragma once\n#include \"a/a.h\"\n"
    tests/support/apoio.h "#pragma once\n#include \"a/a.h\"\n"
    ${C_ARQUIVOS})
  while(arquivos)
    list(POP_FRONT arquivos caminho texto)
    file(WRITE ${arvore}/fonte/${caminho} "${texto}")
  endwhile()
  string(REPLACE ";" "\n" declaracoes "${C_DECLARA}")
  file(WRITE ${arvore}/fonte/CMakeLists.txt
"cmake_minimum_required(VERSION 3.25)
project(grafo LANGUAGES NONE)
include(cmake/subsistemas.cmake)
velta_subsistema(a)
velta_subsistema(b DEPENDE a)
velta_testes(tests/support DEPENDE a)
${declaracoes}
velta_verificar_subsistemas()
")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${arvore}/fonte -B ${arvore}/build
                  RESULT_VARIABLE rc OUTPUT_VARIABLE saida ERROR_VARIABLE saida)
  if(rc EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${arvore}/build --target velta_grafo
                    RESULT_VARIABLE rc OUTPUT_VARIABLE saida_build ERROR_VARIABLE saida_build)
    string(APPEND saida "${saida_build}")
  endif()
  # the messages come wrapped at the terminal's width
  string(REGEX REPLACE "[ \t\r\n]+" " " saida_junta "${saida}")
  if(C_OK AND NOT rc EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY FALHAS "${nome}: expected to pass, failed with:\n${saida}")
  elseif(C_FALHA)
    if(rc EQUAL 0)
      set_property(GLOBAL APPEND PROPERTY FALHAS "${nome}: expected to fail, passed")
    endif()
    foreach(trecho ${C_FALHA})
      string(FIND "${saida_junta}" "${trecho}" pos)
      if(pos EQUAL -1)
        set_property(GLOBAL APPEND PROPERTY FALHAS "${nome}: the output does not name \"${trecho}\":\n${saida}")
      endif()
    endforeach()
  endif()
  if(C_OK)
    set_property(GLOBAL APPEND PROPERTY SAIDA_${nome} "${saida_junta}")
  endif()
endfunction()

# A test of b/ may include b/ and what is below it, its support and a file next to it.
velta_caso(abaixo_permitido OK
  DECLARA "velta_testes(tests/b DEPENDE b tests/support)"
  ARQUIVOS tests/b/test_b.cpp "#include \"apoio_b.h\"\n#include \"b/b.h\"\n#include \"a/a.h\"\n#include \"tests/support/apoio.h\"\n"
           tests/b/apoio_b.h "#pragma once\n")
# A test of a/ may not include b/, which stands on a/.
velta_caso(acima_recusado
  DECLARA "velta_testes(tests/a DEPENDE a tests/support)"
  ARQUIVOS tests/a/test_a.cpp "#include \"a/a.h\"\n\n#include \"b/b.h\"\n"
  FALHA "tests/a/test_a.cpp:3: includes \"b/b.h\", but tests/a/ does not declare b/"
        "velta_testes in tests/CMakeLists.txt")
# ... unless as a temporary arrow, which each configure lists; it lets in b/ only, not what b/
# stands on (here a folder c/ that b/ would use is still refused).
velta_caso(provisoria OK
  DECLARA "velta_testes(tests/a DEPENDE a PROVISORIAS b)"
  ARQUIVOS tests/a/test_a.cpp "#include \"b/b.h\"\n")
get_property(saida GLOBAL PROPERTY SAIDA_provisoria)
if(NOT saida MATCHES "Temporary arrow of tests/a/: b")
  set_property(GLOBAL APPEND PROPERTY FALHAS "provisoria: the configure does not list the temporary arrow:\n${saida}")
endif()
velta_caso(provisoria_nao_transitiva
  DECLARA "velta_subsistema(c DEPENDE a)" "velta_testes(tests/x PROVISORIAS c)"
  ARQUIVOS c/c.h "#pragma once\n" tests/x/test_x.cpp "#include \"c/c.h\"\n#include \"a/a.h\"\n"
  FALHA "tests/x/test_x.cpp:2: includes \"a/a.h\", but tests/x/ does not declare a/")
# A folder of tests that reaches another's support names it.
velta_caso(apoio_de_outra_pasta
  DECLARA "velta_testes(tests/a DEPENDE a)" "velta_testes(tests/b DEPENDE b)"
  ARQUIVOS tests/a/apoio_a.h "#pragma once\n" tests/b/test_b.cpp "#include \"tests/a/apoio_a.h\"\n"
  FALHA "tests/b/test_b.cpp:1: includes \"tests/a/apoio_a.h\", but tests/b/ does not declare tests/a/")
# A file without a folder that is not next to the source hides an arrow behind an include path.
velta_caso(sem_pasta_longe
  DECLARA "velta_testes(tests/a DEPENDE a)"
  ARQUIVOS tests/a/test_a.cpp "#include \"test_a.moc\"\n#include \"b.h\"\n"
  FALHA "tests/a/test_a.cpp:2: includes \"b.h\", which is not next to it")
# A product folder may not include a folder of tests.
velta_caso(produto_inclui_teste
  DECLARA "velta_subsistema(c DEPENDE a)"
  ARQUIVOS c/c.h "#pragma once\n#include \"tests/support/apoio.h\"\n"
  FALHA "c/c.h:2: includes \"tests/support/apoio.h\", but c/ does not declare tests/support/"
        "velta_subsistema in c/CMakeLists.txt")
# A test program links only what its folder may use.
velta_caso(ligacao_recusada
  DECLARA "velta_testes(tests/a DEPENDE a)" "add_subdirectory(tests/a)"
  ARQUIVOS tests/a/CMakeLists.txt "enable_language(CXX)\nadd_executable(test_a test_a.cpp)\ntarget_link_libraries(test_a PRIVATE velta_b)\n"
           tests/a/test_a.cpp "int main() { return 0; }\n"
  FALHA "test_a (tests/a/) links velta_b, but tests/a/ does not declare b/")
# Every folder of tests with sources is declared, and names what exists.
velta_caso(pasta_sem_declaracao
  ARQUIVOS tests/nova/test_nova.cpp "int main() { return 0; }\n"
  FALHA "tests/nova/ holds sources but is not a declared folder of tests")
velta_caso(dependencia_desconhecida
  DECLARA "velta_testes(tests/a DEPENDE a tests/nada)"
  ARQUIVOS tests/a/test_a.cpp "\n"
  FALHA "folder of tests tests/a depends on tests/nada, which is neither")

get_property(falhas GLOBAL PROPERTY FALHAS)
if(falhas)
  string(REPLACE ";" "\n\n" texto "${falhas}")
  message(FATAL_ERROR "${texto}")
endif()
message(STATUS "all cases as expected")
