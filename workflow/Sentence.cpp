/*
 * Strips all trailing full stops and blanks, so "Fin. ." becomes "Fin".
 */
#include "workflow/Sentence.h"

std::string Sentence::withoutFullStop(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' '))
        text.pop_back();
    return text;
}
