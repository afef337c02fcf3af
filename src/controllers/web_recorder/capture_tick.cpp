// The capture tick (on the single capture worker) and the analysis task (on the
// analysis pool) of the recording engine.

#include "controllers/web_recorder/web_recorder_app.h"
#include "core/error_kind.h"
#include "core/text.h"

namespace qa {

bool WebRecorderApp::_update_mouse_idle_and_is_idle(std::pair<int, int> pos) {
  if (_last_mouse_pos && *_last_mouse_pos == pos) {
    ++_consecutive_same_mouse;
  } else {
    _consecutive_same_mouse = 1;
  }
  _last_mouse_pos = pos;
  int threshold;
  {
    std::lock_guard lock(settings_mu_);
    threshold = _mouse_idle_cycles;
  }
  return _consecutive_same_mouse >= threshold;
}

Json WebRecorderApp::_mouse_extra_fields(std::pair<int, int> pos) const {
  return {{"mouse_current", {pos.first, pos.second}},
          {"consecutive_same_mouse_cycles", _consecutive_same_mouse}};
}

void WebRecorderApp::upload_record(const ActivityOutcome& record) {
  // The analysis outcome is reported on its own; a refused upload gets its own line so
  // that a record lost in the cloud does not go unnoticed.
  if (!records_.write_activity_json(record)) _queue_status("写日志失败：云端未接受本条记录");
}

void WebRecorderApp::_run_capture_tick(bool force, const std::string& trigger) {
  if (!cloud_.is_logged_in()) {
    _queue_status("未登录，跳过截图记录");
    return;
  }
  std::unique_lock tick(_capture_tick_lock, std::try_to_lock);
  if (!tick.owns_lock()) {
    if (force) _queue_status("已有截图任务正在处理，本次触发已跳过");
    return;
  }
  tick_running_ = true;
  struct Running {
    std::atomic<bool>& flag;
    ~Running() { flag = false; }
  } running{tick_running_};
  _sync_global_settings(true);
  const std::string recorded_at = format_iso_local(clock_.now());
  const auto pos = screen_.get_cursor_pos();
  const bool idle = _update_mouse_idle_and_is_idle(pos);
  _update_idle_state(idle, force);
  if (idle && !force) return;

  Json extra = _mouse_extra_fields(pos);
  extra["capture_trigger"] = trigger;
  extra["manual_capture"] = force;
  RecordingSettings snap = current_settings();

  auto skipped = [&](const std::string& error, const char* reason) {
    // The user sees why captures fail, once per reason rather than on every tick; the
    // bound keeps reasons that differ every time (a counter in the text) from piling up.
    if (capture_failures_seen_.size() < 32 && capture_failures_seen_.insert(error).second)
      _queue_status(error);
    extra["llm_skipped"] = true;
    extra["llm_skip_reason"] = reason;
    upload_record({recorded_at, 0, std::nullopt, std::nullopt, error, extra, snap.analysis_prompt,
                   snap.ark_model});
  };
  std::vector<CapturedMonitorImage> shots;
  try {
    shots = screen_.capture_selected_monitor_images(_selected_monitor_indices);
  } catch (const MonitorSelectionError& e) {
    skipped(std::string("截图跳过: ") + e.what(), "no_monitor_selected");
    return;
  } catch (const ScreenCaptureError& e) {
    skipped(std::string("截图失败: ") + ScreenCaptureError::kind_name + ": " + e.what(),
            "screenshot_error");
    return;
  } catch (const std::exception& e) {
    skipped("截图失败: " + error_kind_name(e) + ": " + e.what(), "screenshot_error");
    return;
  }
  capture_failures_seen_.clear();
  if (stop_event_.is_set()) return;

  Json capture_extra = captured_images_log_extra(shots);
  for (const char* key : {"capture_mode", "capture_screenshot_count", "capture_images"}) {
    if (const Json* value = find_member(capture_extra, key)) extra[key] = *value;
  }
  {
    std::lock_guard lock(_pending_llm_lock);
    ++_pending_llm_count;
  }
  _queue_status("已完成 " + std::to_string(shots.size()) + " 张显示器截图，AI 分析任务已入队");
  auto lower_pending = [this](JobOutcome) {
    std::lock_guard lock(_pending_llm_lock);
    if (_pending_llm_count > 0) --_pending_llm_count;
  };
  bool accepted = _llm_executor.submit(
      [this, recorded_at, shots = std::move(shots), extra = std::move(extra), snap] {
        _process_llm_task(recorded_at, shots, extra, snap.analysis_prompt, snap.ark_model,
                          snap.ark_api_key);
      },
      lower_pending);
  if (!accepted) lower_pending(JobOutcome::cancelled);
}

void WebRecorderApp::_process_llm_task(const std::string& recorded_at,
                                       const std::vector<CapturedMonitorImage>& shots,
                                       const Json& mouse_extra, const std::string& prompt_text,
                                       const std::string& model_id, const std::string& api_key) {
  std::optional<std::string> analysis;
  std::optional<Json> response;
  long status = 0;
  std::optional<std::string> error;
  try {
    std::vector<std::string> urls;
    std::vector<std::string> labels;
    const int total = static_cast<int>(shots.size());
    for (int i = 0; i < total; ++i) {
      const auto& shot = shots[static_cast<std::size_t>(i)];
      urls.push_back(png_to_data_url(shot.png_bytes));
      labels.push_back(shot.llm_label(i + 1, total));
    }
    ModelCall call = records_.call_ark_analyze(urls, prompt_text, model_id, labels, api_key);
    status = call.status;
    response = std::move(call.response);
    error = std::move(call.error);
    if (response && status == 200) {
      std::string text = trim(records_.extract_analysis_text(*response));
      if (!text.empty()) {
        analysis = std::move(text);
      } else if (!error) {
        error = "解析结果为空";
      }
    }
  } catch (const std::exception& e) {
    error = error_kind_name(e) + ": " + e.what();
  }
  // An error escaping the writer ends the task here, without a status line.
  upload_record(
      {recorded_at, status, analysis, response, error, mouse_extra, prompt_text, model_id});
  if (status == 200 && analysis) {
    ++success_count_;
    _queue_status("AI 分析完成，日志已写入");
  } else {
    _queue_status("AI 分析未成功：" + (error ? *error : std::to_string(status)));
  }
}

}  // namespace qa
