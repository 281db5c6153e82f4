#pragma once

// The page behind the settings window's link label: what a good break looks like.
inline constexpr char HomePageUrl[] = "https://en.wikipedia.org/wiki/Break_(work)";
