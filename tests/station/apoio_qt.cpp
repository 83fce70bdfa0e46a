#include "tests/support/aplicacao_qt.h"

static ::testing::Environment *const g_ambiente = ::testing::AddGlobalTestEnvironment(new velta::teste::AmbienteQt);
