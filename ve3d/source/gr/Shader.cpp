/*
 * Names the shader parameters by table position; toString uses id as the index without a range
 * check, so id must be below PARAM_COUNT.
 */
#include <gr/Shader.h>

namespace gr {

const char* const PARAM_NAMES[Shader::PARAM_COUNT] = {
    "NONE",    "CAMERAP",     "WORLDTM", "VIEWTM",  "VIEWTMINV", "VIEWPROJTM", "PROJTM",
    "TOTALTM", "BONEWORLDTM", "TIME",    "LIGHTP0", "LIGHTP1",   "LIGHTP2",    "LIGHTP3",
    "LIGHTP4", "LIGHTP5",     "LIGHTP6", "LIGHTP7", "LIGHTC0",   "LIGHTC1",    "LIGHTC2",
    "LIGHTC3", "LIGHTC4",     "LIGHTC5", "LIGHTC6", "LIGHTC7",
};

const char* Shader::toString(ParamType id) {
  return PARAM_NAMES[id];
}

}  // namespace gr
