// A game file that includes <windows.h>: the check must refuse it.
#include <Windows.h>
