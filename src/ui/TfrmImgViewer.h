#pragma once
// Show window: filled in by the show-window work.
