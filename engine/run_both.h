// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace wave {

// Runs `here` on the calling thread and `there` on a second one, and returns
// when both are done. Where no thread can be started, `there` runs here
// first, then `here`. The first exception of either is rethrown.
template <class Here, class There>
void run_both(Here&& here, There&& there) {
    std::exception_ptr there_failure;
    std::thread helper;
    try {
        helper = std::thread([&] {
            try {
                there();
            } catch (...) {
                there_failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        there();
    }
    std::exception_ptr here_failure;
    try {
        here();
    } catch (...) {
        here_failure = std::current_exception();
    }
    if (helper.joinable()) helper.join();
    if (here_failure) std::rethrow_exception(here_failure);
    if (there_failure) std::rethrow_exception(there_failure);
}

}  // namespace wave
