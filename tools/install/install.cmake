# `cmake --install build --prefix P`: the shared libraries, one public C header per
# library, the programs, the bundled resources, a CMake package (find_package(orvek_nlp))
# and pkg-config files. Every path inside the installed tree is relative, so the tree works
# wherever it is installed or moved. The Python package is installed by python/.
include(CMakePackageConfigHelpers)

set(nlp_libraries ne_tagger doc_classifier orvek_client orvek_core orvek_pybridge)
# orvek_core and orvek_pybridge load their neighbours from the same directory.
set_target_properties(${nlp_libraries} PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS ${nlp_libraries} EXPORT orvek_nlpTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# orvek-server (server/) links the project's code statically and only system libraries
# dynamically: no run path.
if(TARGET orvek-server)
  install(TARGETS orvek-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Headers keep their source-tree paths, so #include "ne_tagger/ne_tagger.h" works both
# against the source tree and against an installed tree.
install(FILES ${CMAKE_SOURCE_DIR}/ne_tagger/ne_tagger.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ne_tagger)
install(FILES ${CMAKE_SOURCE_DIR}/doc_classifier/doc_classifier.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/doc_classifier)
install(FILES ${CMAKE_SOURCE_DIR}/client/orvek_client.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/client)
install(FILES ${CMAKE_SOURCE_DIR}/pybridge/pybridge.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pybridge)

# The bundled resources, without the classifier's hand-off files.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ner ${CMAKE_SOURCE_DIR}/resources/ner-raw
  ${CMAKE_SOURCE_DIR}/resources/classifier
  DESTINATION ${NLP_RESOURCES_INSTALL_DIR} PATTERN "SVMTestFile.dat" EXCLUDE PATTERN "resultFile.dat" EXCLUDE)

# The segmenter's tables (made from python3-jieba at build time) and their notice, where
# the client library looks for them: share/orvek_nlp/ beside its lib/ directory.
install(FILES ${NLP_SEGMENTER_TABLES} ${CMAKE_BINARY_DIR}/share/orvek_nlp/segmenter.NOTICE
  DESTINATION ${CMAKE_INSTALL_DATADIR}/orvek_nlp)
install(FILES ${CMAKE_SOURCE_DIR}/client/orvek_text.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/client)

# CMake package: imported targets orvek_nlp::ne_tagger, orvek_nlp::doc_classifier, ...
set(NLP_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${PROJECT_NAME})
install(EXPORT orvek_nlpTargets NAMESPACE ${PROJECT_NAME}:: DESTINATION ${NLP_CMAKE_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/orvek_nlpConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/orvek_nlpConfig.cmake
  INSTALL_DESTINATION ${NLP_CMAKE_INSTALL_DIR}
  PATH_VARS NLP_RESOURCES_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/orvek_nlpConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/orvek_nlpConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/orvek_nlpConfigVersion.cmake DESTINATION ${NLP_CMAKE_INSTALL_DIR})

# pkg-config: one file per library; the prefix is found from the file's own place.
set(NLP_PKGCONFIG_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR /p/${NLP_PKGCONFIG_INSTALL_DIR} /p)
string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
set(pc_ne_tagger_description "Named-entity recognition over segmented, POS-tagged GBK Chinese sentences")
set(pc_ne_tagger_libs_private "-lstdc++")
set(pc_doc_classifier_description "Document classification of GBK Chinese word lists (LIBSVM)")
set(pc_doc_classifier_libs_private "-lsvm -lstdc++")
set(pc_orvek_client_description "Tagging and classification with loads that return their messages (GBK texts)")
set(pc_orvek_client_libs_private "-lsvm -lstdc++")
set(pc_orvek_pybridge_description "Plain C entry points into the orvek_core platform library")
set(pc_orvek_pybridge_libs_private "-lorvek_core -lstdc++")
foreach(lib ne_tagger doc_classifier orvek_client orvek_pybridge)
  if(TARGET ${lib})
    set(PC_NAME ${lib})
    set(PC_DESCRIPTION "${pc_${lib}_description}")
    set(PC_LIBS_PRIVATE "${pc_${lib}_libs_private}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/library.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${lib}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${lib}.pc DESTINATION ${NLP_PKGCONFIG_INSTALL_DIR})
  endif()
endforeach()

# Installs into a scratch prefix, then builds and runs a tiny C program against the
# installed tree with pkg-config and with find_package, and runs the installed programs
# and Python package. The sanitizer build's libraries cannot serve a plain C host.
add_test(NAME install_tree
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR} ${NLP_NER_FIXTURE}
    ${CMAKE_SOURCE_DIR}/tests/fixtures/classifier ${CMAKE_SOURCE_DIR}/resources)
set_tests_properties(install_tree PROPERTIES LABELS no_sanitizer)
