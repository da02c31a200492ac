#ifndef ANALYTICSBINDING_H
#define ANALYTICSBINDING_H

#include <ScriptFunctions.h>
#include <Scripts.h>

#include <lang/String.h>

// The analytics events the scripts log, handed to GameFlurry.
class AnalyticsBinding {
 public:
  explicit AnalyticsBinding(const Scripts& scripts);

  // Its script functions, in the table's order.
  ScriptFunctionList scriptFunctions();

 private:
  Scripts m_scripts;

  void logFlurryEvent(const lang::String& name);
  void logFlurryEventWithParam(const lang::String& name, const lang::String& parameterName,
                               const lang::String& parameterValue);
  // The parameters are the string pairs of the global table named tableName.
  void logFlurryEventWithParams(const lang::String& name, const lang::String& tableName);
};

#endif
