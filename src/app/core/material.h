// The translucent materials panels are drawn on, thinnest first.
#pragma once

namespace brivane {

enum class Material { ultraThin, thin, regular, thick };

}  // namespace brivane
