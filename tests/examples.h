/*
 * The bundled example folder: one small keyboard file of each kind.
 */
#pragma once

#include <string>

void write_examples(const std::string &dir);
