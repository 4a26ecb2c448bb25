#include "ui/CalculationCommand.h"
