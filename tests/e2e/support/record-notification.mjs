// Run by dunst for every notification it shows: appends one JSON line with what it got.
import { appendFileSync } from 'node:fs';

const e = process.env;
const record = {
  id: Number(e.DUNST_ID),
  app: e.DUNST_APP_NAME ?? '',
  summary: e.DUNST_SUMMARY ?? '',
  body: e.DUNST_BODY ?? '',
  desktopEntry: e.DUNST_DESKTOP_ENTRY ?? '',
  urgency: e.DUNST_URGENCY ?? '',
  icon: e.DUNST_ICON_PATH ?? '',
  timeout: Number(e.DUNST_TIMEOUT ?? NaN),
  urls: e.DUNST_URLS ?? '',
};
// One write with O_APPEND: lines of concurrent runs never interleave.
appendFileSync(e.QV_NOTIFY_LOG, `${JSON.stringify(record)}\n`);
