// The team chart: records and idle minutes per day, every day of the range shown.
import type { ActivityDay } from '../api/types'
import { daysBetween } from '../lib/format'
import type { ChartOption } from './echarts'

export function activityOption(days: ActivityDay[], start: string, end: string): ChartOption {
  const byDate = new Map(days.map((d) => [d.date, d]))
  const dates = daysBetween(start, end)
  return {
    tooltip: { trigger: 'axis' },
    legend: { data: ['记录数', '空闲（分钟）'] },
    grid: { left: 48, right: 48, top: 36, bottom: 28 },
    xAxis: { type: 'category', data: dates.map((d) => d.slice(5)) },
    yAxis: [
      { type: 'value', name: '记录', minInterval: 1 },
      { type: 'value', name: '分钟', minInterval: 1 },
    ],
    series: [
      { name: '记录数', type: 'bar', data: dates.map((d) => byDate.get(d)?.records ?? 0) },
      { name: '空闲（分钟）', type: 'line', yAxisIndex: 1, data: dates.map((d) => Math.round((byDate.get(d)?.idle_seconds ?? 0) / 60)) },
    ],
  }
}
