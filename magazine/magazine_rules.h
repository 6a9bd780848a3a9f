// Included first in every file of the magazine (magazine/: control/, timing/, render/, changes/, player/).
// The magazine runs on the machine only: it never sees the host. The host's clocks, files,
// console and environment are made unusable here, each with a message naming what to use
// instead; any use fails to compile with that name in the error.
#pragma once
// Headers that mention these names are taken in first, so that their own declarations stand.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <thread>

#define time time_is_host_only__use_the_timer_through_cpu_in8_out8_ports_40h_43h
#define clock clock_is_host_only__use_the_frame_clock_waitFrame
#define chrono chrono_is_host_only__use_the_frame_clock_waitFrame
#define printf printf_is_host_only__print_with_DOS_function_09h
#define fprintf fprintf_is_host_only__print_with_DOS_function_09h
#define puts puts_is_host_only__print_with_DOS_function_09h
#define fopen fopen_is_host_only__open_files_with_DOS_function_3Dh
#define ifstream ifstream_is_host_only__open_files_with_DOS_function_3Dh
#define ofstream ofstream_is_host_only__the_magazine_writes_no_files
#define cout cout_is_host_only__print_with_DOS_function_09h
#define cerr cerr_is_host_only__print_with_DOS_function_09h
#define getenv getenv_is_host_only__read_the_environment_through_the_PSP
#define sleep_for sleep_for_is_host_only__busy_wait_on_the_hardware_as_the_magazine_does
#define malloc malloc_is_not_for_the_magazine__allocate_with_DOS_48h_or_the_extender
#define SDL_Init SDL_is_for_the_window_backend_only
#define SDL_GetTicks SDL_is_for_the_window_backend_only
#define SDL_Delay SDL_is_for_the_window_backend_only
