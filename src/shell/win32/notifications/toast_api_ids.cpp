// The interface IDs that toast_api.h declares, defined here once.
#include <windows.h>

#include <initguid.h>

#include "toast_api.h"
