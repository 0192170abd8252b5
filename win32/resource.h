#pragma once
// Identifiers of the program's resources, shared by the .rc file and the window.

#define IDI_PROGRAM 1
#define IDI_CHOOSE 101
#define IDI_CHOOSE_DISABLED 102
#define IDI_OPEN 103
#define IDI_OPEN_DISABLED 104
#define IDI_READ 105
#define IDI_READ_DISABLED 106
#define IDI_CONVERT 107
#define IDI_CONVERT_DISABLED 108
