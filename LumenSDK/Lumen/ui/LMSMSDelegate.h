#ifndef LMSMSDELEGATE_H
#define LMSMSDELEGATE_H

// Told by the text-message host how the composer ended.
class LMSMSDelegate {
 public:
  enum Result { RESULT_CANCELLED = 0, RESULT_SENT = 1, RESULT_FAILED = 2 };

  virtual ~LMSMSDelegate() = default;
  // One of the results; failed also when no composer could be shown. The host may be released here.
  virtual void SMSCompletedWithResult(int result) = 0;
};

#endif
