// Text made safe to put into HTML, in an element or an attribute.
#pragma once

#include <string>

std::string EscapeHtml(const std::string& text);
